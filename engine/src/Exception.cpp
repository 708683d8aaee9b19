#include "ZylEngine/Exception.h"
