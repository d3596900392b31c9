#pragma once
#include "wendlow/b/b.h"
