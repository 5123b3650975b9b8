// The seam.
#pragma once

#include "../browsermodel/SourceLoad.h"
