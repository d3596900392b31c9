#pragma once
#include "wendlow/c/c.h"
