#pragma once
#include "winapi/sim/api.h"
