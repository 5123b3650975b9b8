#pragma once
#include "../winapi/winapi.h"
