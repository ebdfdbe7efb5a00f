#pragma once

// The shape of the enumerations with text raw values lives below every
// area, so the voice module shares it.
#include "platform/core/RawValue.h"
