-- wrk script for the scale test: posts conversion bodies in turn and checks
-- every reply. WENDLOW_CASES names a file with one "BODY_FILE REPLY_FILE"
-- pair per line; a reply counts as good when its status is 200 and its
-- bytes equal one of the expected replies. done() prints one RESULT line.
local function slurp(path)
  local f = assert(io.open(path, "rb"))
  local data = f:read("*a")
  f:close()
  return data
end

local cases = {}
for line in io.lines(os.getenv("WENDLOW_CASES")) do
  local body, reply = line:match("^(%S+)%s+(%S+)$")
  if body then cases[#cases + 1] = { body = body, reply = reply } end
end

local threads = {}
function setup(thread)
  thread:set("id", #threads)
  threads[#threads + 1] = thread
end

local requests, expected, next_request = {}, {}, 1
function init(args)
  good, bad, first_bad_status = 0, 0, 0
  local headers = { ["Content-Type"] = "application/json" }
  for i, c in ipairs(cases) do
    requests[i] = wrk.format("POST", "/api/convert", headers, slurp(c.body))
    expected[slurp(c.reply)] = true
  end
  -- Threads start at different cases, so a mix is spread from the first second.
  next_request = (id * 7) % #requests + 1
end

function request()
  local r = requests[next_request]
  next_request = next_request % #requests + 1
  return r
end

function response(status, headers, body)
  if status == 200 and expected[body] then
    good = good + 1
  else
    bad = bad + 1
    if first_bad_status == 0 then first_bad_status = status end
  end
end

function done(summary, latency, _)
  local g, b, s = 0, 0, 0
  for _, t in ipairs(threads) do
    g = g + t:get("good")
    b = b + t:get("bad")
    if s == 0 then s = t:get("first_bad_status") end
  end
  local e = summary.errors
  io.write(string.format(
    "RESULT seconds=%.3f replies=%d good=%d bad=%d bad_status=%d connect=%d read=%d write=%d timeout=%d " ..
    "p50=%.2f p90=%.2f p99=%.2f p999=%.2f max=%.2f\n",
    summary.duration / 1e6, summary.requests, g, b, s, e.connect, e.read, e.write, e.timeout,
    latency:percentile(50) / 1e3, latency:percentile(90) / 1e3, latency:percentile(99) / 1e3,
    latency:percentile(99.9) / 1e3, latency.max / 1e3))
end
