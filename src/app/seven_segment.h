// The seven-segment digits live below the measurements now.
#pragma once
#include "panel/seven_segment.h"
