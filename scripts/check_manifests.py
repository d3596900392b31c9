#!/usr/bin/python3
"""Checks the Kubernetes manifests in a folder, offline.

    check_manifests.py DIR            check the manifests, exit 1 on a fault
    check_manifests.py --self-test DIR  break the manifests in known ways and
                                        require each break to be reported

Two kinds of check:
- Shape: every object goes through the typed API models of Debian's
  python3-kubernetes and back; a field the models do not know, or a value
  of the wrong type, does not come back unchanged.
- Agreement: the objects agree with one another and with the image
  (Containerfile: working directory, user, port), the shipped translation
  table and the server's flags (grace period, memory limit).
"""
import copy
import os
import re
import sys

import yaml
from kubernetes import client

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE_KEY = "gliffyTranslation.properties"
TABLE_PATH = "java/gliffy/importer/" + TABLE_KEY

# Peak memory one conversion holds per byte of its input, measured by
# `make scale-test` (at most 8.4, at 32 MB), rounded up.
BYTES_HELD_PER_INPUT_BYTE = 9
# RSS of an instance that has served load, with nothing in flight.
IDLE_BYTES = 16 << 20
# Time between SIGTERM's log line and the exit, beyond the grace period.
EXIT_MARGIN_SECONDS = 5

# The models are those of Kubernetes 1.22; autoscaling/v2 has the fields of
# v2beta2 there, and the preStop sleep action (1.29) is newer than them.
MODELS = {
    ("apps/v1", "Deployment"): "V1Deployment",
    ("v1", "Service"): "V1Service",
    ("v1", "ConfigMap"): "V1ConfigMap",
    ("policy/v1", "PodDisruptionBudget"): "V1PodDisruptionBudget",
    ("autoscaling/v2", "HorizontalPodAutoscaler"): "V2beta2HorizontalPodAutoscaler",
}
NEWER_THAN_MODELS = [re.compile(r"^spec\.template\.spec\.containers\[\d+\]\.lifecycle\.preStop\.sleep$")]


def load(folder):
    docs = []
    for name in sorted(os.listdir(folder)):
        if name.endswith((".yaml", ".yml")):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                docs += [(name, d) for d in yaml.safe_load_all(f) if d is not None]
    return docs


def containerfile():
    """WORKDIR, USER and EXPOSE of the image."""
    facts = {}
    with open(os.path.join(ROOT, "Containerfile"), encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if parts and parts[0] in ("WORKDIR", "USER", "EXPOSE"):
                facts[parts[0]] = parts[1]
    return facts


def shape_faults(where, doc):
    model = MODELS.get((doc.get("apiVersion"), doc.get("kind")))
    if model is None:
        return [f"{where}: no model for {doc.get('apiVersion')} {doc.get('kind')}"]
    api = client.ApiClient()
    try:
        typed = api._ApiClient__deserialize(doc, model)
    except (ValueError, TypeError) as e:
        return [f"{where}: {e}"]
    back = api.sanitize_for_serialization(typed)
    return [f"{where}: {fault}" for fault in differences(doc, back, "")]


def differences(given, back, path):
    if any(p.match(path) for p in NEWER_THAN_MODELS):
        return []
    if isinstance(given, dict):
        if not isinstance(back, dict):
            return [f"{path or 'top'}: not an object in the API"]
        faults = []
        for key, value in given.items():
            sub = f"{path}.{key}" if path else key
            if key not in back:
                if not any(p.match(sub) for p in NEWER_THAN_MODELS):
                    faults.append(f"{sub}: no such field")
            else:
                faults += differences(value, back[key], sub)
        return faults
    if isinstance(given, list):
        if not isinstance(back, list) or len(back) != len(given):
            return [f"{path}: not a list in the API"]
        return [f for i, (g, b) in enumerate(zip(given, back)) for f in differences(g, b, f"{path}[{i}]")]
    if type(given) is not type(back) or given != back:
        return [f"{path}: {given!r} has the wrong type (the API makes it {back!r})"]
    return []


def quantity(text):
    """Bytes of a memory quantity such as 512Mi or 64M."""
    units = {"": 1, "k": 10**3, "M": 10**6, "G": 10**9, "Ki": 1 << 10, "Mi": 1 << 20, "Gi": 1 << 30}
    m = re.fullmatch(r"(\d+)([kMG]i?|Ki)?", str(text))
    if not m:
        raise ValueError(f"unreadable quantity {text!r}")
    return int(m.group(1)) * units[m.group(2) or ""]


def flag_size(text):
    """Bytes of a server size flag: a number with an optional k, M or G (powers of 1024)."""
    m = re.fullmatch(r"(\d+)([kKmMgG]?)", text)
    if not m:
        raise ValueError(f"unreadable size {text!r}")
    return int(m.group(1)) << {"": 0, "k": 10, "m": 20, "g": 30}[m.group(2).lower()]


def flags(args):
    out, i = {}, 0
    while i < len(args):
        name = args[i].removeprefix("--")
        if "=" in name:
            name, value = name.split("=", 1)
        else:
            value = args[i + 1] if i + 1 < len(args) else ""
            i += 1
        out[name] = value
        i += 1
    return out


def matches(selector, labels):
    return bool(selector) and all(labels.get(k) == v for k, v in selector.items())


def agreement_faults(docs, table_text):
    faults = []
    by_kind = {}
    for _, d in docs:
        by_kind.setdefault(d["kind"], []).append(d)
    for kind in ("Deployment", "Service", "ConfigMap", "HorizontalPodAutoscaler", "PodDisruptionBudget"):
        if len(by_kind.get(kind, [])) != 1:
            faults.append(f"expected one {kind}, found {len(by_kind.get(kind, []))}")
    if faults:
        return faults
    deployment, service = by_kind["Deployment"][0], by_kind["Service"][0]
    config_map, hpa, pdb = by_kind["ConfigMap"][0], by_kind["HorizontalPodAutoscaler"][0], by_kind["PodDisruptionBudget"][0]
    image = containerfile()
    pod = deployment["spec"]["template"]
    labels = pod["metadata"].get("labels", {})
    spec = pod["spec"]
    container = spec["containers"][0]
    ports = {p.get("name"): p["containerPort"] for p in container.get("ports", [])}
    args = flags(container.get("args", []))

    def port_of(ref):
        return ports.get(ref) if isinstance(ref, str) else ref

    # Selectors.
    if not matches(deployment["spec"]["selector"].get("matchLabels"), labels):
        faults.append("Deployment: its selector does not match its pod labels")
    if not matches(service["spec"].get("selector"), labels):
        faults.append("Service: its selector does not match the pod labels")
    if not matches(pdb["spec"]["selector"].get("matchLabels"), labels):
        faults.append("PodDisruptionBudget: its selector does not match the pod labels")

    # The port: the image exposes it, the server listens on it, the Service and probes use it.
    exposed = int(image["EXPOSE"].split("/")[0])
    if exposed not in ports.values():
        faults.append(f"Deployment: no container port {exposed}, the port the image exposes")
    listen = args.get("listen", ":8080")
    if int(listen.rsplit(":", 1)[1]) not in ports.values():
        faults.append(f"Deployment: --listen {listen} is on no container port")
    for p in service["spec"]["ports"]:
        if port_of(p.get("targetPort", p["port"])) not in ports.values():
            faults.append(f"Service: targetPort {p.get('targetPort')!r} is no container port")
    for probe in ("readinessProbe", "livenessProbe"):
        get = container.get(probe, {}).get("httpGet")
        if not get or get.get("path") != "/healthz":
            faults.append(f"Deployment: the {probe} does not ask /healthz")
        elif port_of(get.get("port")) not in ports.values():
            faults.append(f"Deployment: the {probe} port {get.get('port')!r} is no container port")

    # The user: the image's, numeric, not root.
    user = int(image["USER"].split(":")[0])
    run_as = container.get("securityContext", {}).get("runAsUser", spec.get("securityContext", {}).get("runAsUser"))
    if run_as != user:
        faults.append(f"Deployment: runAsUser {run_as} is not the image's user {user}")

    # The table: mounted where the server reads it, from the ConfigMap that holds it.
    workdir = container.get("workingDir", image["WORKDIR"])
    volumes = {v["name"]: v for v in spec.get("volumes", [])}
    read_at = os.path.join(workdir, TABLE_PATH)
    mounted = False
    for mount in container.get("volumeMounts", []):
        source = volumes.get(mount["name"], {}).get("configMap")
        if not source:
            continue
        if source.get("name") != config_map["metadata"]["name"]:
            faults.append(f"Deployment: volume {mount['name']} names ConfigMap {source.get('name')!r}, which is not here")
            continue
        for item in source.get("items", [{"key": k, "path": k} for k in config_map.get("data", {})]):
            if os.path.join(mount["mountPath"], item["path"]) == read_at and item["key"] == TABLE_KEY:
                mounted = True
    if not mounted:
        faults.append(f"Deployment: the table is not mounted at {read_at}, where the server reads it")
    if TABLE_KEY not in config_map.get("data", {}):
        faults.append(f"ConfigMap: no key {TABLE_KEY}")
    elif table_text is not None and config_map["data"][TABLE_KEY] != table_text:
        faults.append("ConfigMap: differs from data/gliffyTranslation.properties (scripts/render_configmap.py)")

    # Shutdown: the kubelet waits for the preStop sleep and the drain.
    grace = float(args.get("shutdown-grace", "30"))
    sleep = container.get("lifecycle", {}).get("preStop", {}).get("sleep", {}).get("seconds", 0)
    needed = sleep + grace + EXIT_MARGIN_SECONDS
    if spec.get("terminationGracePeriodSeconds", 30) < needed:
        faults.append(f"Deployment: terminationGracePeriodSeconds {spec.get('terminationGracePeriodSeconds', 30)}"
                      f" is less than preStop {sleep} s + drain {grace:g} s + {EXIT_MARGIN_SECONDS} s")

    # Memory: bodies waiting within the budget, plus each worker's conversion.
    resources = container.get("resources", {})
    for what in ("cpu", "memory"):
        if what not in resources.get("requests", {}) or what not in resources.get("limits", {}):
            faults.append(f"Deployment: no {what} request and limit")
    if not faults:
        limit = quantity(resources["limits"]["memory"])
        if quantity(resources["requests"]["memory"]) > limit:
            faults.append("Deployment: the memory request is above the limit")
        if "max-body" not in args or "memory-budget" not in args or "workers" not in args:
            faults.append("Deployment: --max-body, --memory-budget and --workers must be set for the memory limit to hold")
        else:
            worst = (IDLE_BYTES + flag_size(args["memory-budget"]) +
                     int(args["workers"]) * BYTES_HELD_PER_INPUT_BYTE * flag_size(args["max-body"]))
            if limit < worst:
                faults.append(f"Deployment: memory limit {resources['limits']['memory']} is below the worst case"
                              f" of {worst >> 20} MiB for these flags")

    # Scaling and disruptions.
    target = hpa["spec"]["scaleTargetRef"]
    if target.get("kind") != "Deployment" or target.get("name") != deployment["metadata"]["name"]:
        faults.append("HorizontalPodAutoscaler: does not scale this Deployment")
    if not any(m.get("type") == "Resource" and m.get("resource", {}).get("name") == "cpu"
               for m in hpa["spec"].get("metrics", [])):
        faults.append("HorizontalPodAutoscaler: no CPU metric")
    floor = hpa["spec"].get("minReplicas", 1)
    if floor > hpa["spec"]["maxReplicas"]:
        faults.append("HorizontalPodAutoscaler: minReplicas above maxReplicas")
    if not isinstance(pdb["spec"].get("minAvailable", 0), int) or pdb["spec"].get("minAvailable", 0) >= floor:
        faults.append("PodDisruptionBudget: minAvailable must be a count below the HorizontalPodAutoscaler's"
                      " minReplicas, or no node could ever be drained")
    return faults


def check(docs, table_text):
    faults = []
    for name, doc in docs:
        faults += shape_faults(f"{name} ({doc.get('kind')})", doc)
    return faults + agreement_faults(docs, table_text)


def table():
    path = os.path.join(ROOT, "data", TABLE_KEY)
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8", newline="") as f:
        return f.read()


def pod_container(docs):
    deployment = next(d for _, d in docs if d["kind"] == "Deployment")
    return deployment["spec"]["template"]["spec"]["containers"][0]


def kind(docs, name):
    return next(d for _, d in docs if d["kind"] == name)


def set_flag(docs, name, value):
    args = pod_container(docs)["args"]
    args[args.index("--" + name) + 1] = value


# Each break of the manifests and a piece of the fault it must bring.
BREAKS = [
    ("misspelled field", lambda d: pod_container(d).update(readynessProbe=pod_container(d).pop("readinessProbe")),
     "readynessProbe: no such field"),
    ("replicas as text", lambda d: kind(d, "Deployment")["spec"].update(replicas="2"), "spec.replicas: '2' has the wrong type"),
    ("Service selects other pods", lambda d: kind(d, "Service")["spec"].update(selector={"app": "other"}),
     "Service: its selector"),
    ("targetPort names no port", lambda d: kind(d, "Service")["spec"]["ports"][0].update(targetPort="web"),
     "targetPort 'web'"),
    ("probe on the upload page", lambda d: pod_container(d)["livenessProbe"]["httpGet"].update(path="/"),
     "livenessProbe does not ask /healthz"),
    ("server on another port", lambda d: set_flag(d, "listen", ":9090"), "--listen :9090"),
    ("root user", lambda d: kind(d, "Deployment")["spec"]["template"]["spec"]["securityContext"].update(runAsUser=0),
     "runAsUser 0"),
    ("table mounted elsewhere", lambda d: pod_container(d)["volumeMounts"][0].update(mountPath="/srv/wendlow"),
     "the table is not mounted"),
    ("short grace period", lambda d: kind(d, "Deployment")["spec"]["template"]["spec"].update(terminationGracePeriodSeconds=30),
     "terminationGracePeriodSeconds 30"),
    ("larger bodies, same limit", lambda d: set_flag(d, "max-body", "256M"), "below the worst case"),
    ("HPA on another Deployment", lambda d: kind(d, "HorizontalPodAutoscaler")["spec"]["scaleTargetRef"].update(name="x"),
     "does not scale this Deployment"),
    ("PDB blocks every drain", lambda d: kind(d, "PodDisruptionBudget")["spec"].update(minAvailable=2),
     "minAvailable must be"),
    ("table edited in the ConfigMap", lambda d: kind(d, "ConfigMap")["data"].update({TABLE_KEY: "a=b\n"}),
     "differs from data/" if table() is not None else None),
]


def self_test(docs):
    if check(docs, table()):
        print("self-test: the manifests must pass unbroken first")
        return 1
    passed = failed = skipped = 0
    for name, breaker, expected in BREAKS:
        if expected is None:
            print(f"  skip  {name}: no data/{TABLE_KEY} to compare with")
            skipped += 1
            continue
        broken = copy.deepcopy(docs)
        breaker(broken)
        faults = check(broken, table())
        if any(expected in f for f in faults):
            passed += 1
        else:
            failed += 1
            print(f"  FAIL  {name}: expected a fault with {expected!r}, got {faults}")
    print(f"manifest check self-test: {passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed else 0


def main():
    argv = sys.argv[1:]
    testing = argv[:1] == ["--self-test"]
    folder = argv[-1]
    docs = load(folder)
    if testing:
        return self_test(docs)
    faults = check(docs, table())
    for f in faults:
        print("FAULT:", f)
    kinds = ", ".join(d["kind"] for _, d in docs)
    note = "" if table() is not None else f"; no data/{TABLE_KEY}, so the ConfigMap's content is not compared"
    print(f"manifests: {len(docs)} objects ({kinds}); {len(faults)} faults{note}")
    print("checked against the python3-kubernetes 22.6 models (Kubernetes 1.22): autoscaling/v2 as v2beta2,"
          " preStop sleep (1.29) by the agreement checks only")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
