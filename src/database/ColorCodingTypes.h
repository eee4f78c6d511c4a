#pragma once

// Moved to the model layer, where the task record needs it.
#include "model/ColorCodingTypes.h"
