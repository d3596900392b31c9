#include "wendlow/a/a.h"
