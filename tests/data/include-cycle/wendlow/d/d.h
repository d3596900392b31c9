#pragma once
#include "wendlow/a/a.h"
#include <vector>
