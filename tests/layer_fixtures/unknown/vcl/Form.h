#pragma once
#include "Nowhere.h"
