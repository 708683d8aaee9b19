#pragma once

#include "ZylGraphics/Shading/Material.h"
