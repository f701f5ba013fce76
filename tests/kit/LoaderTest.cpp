#include "KitFixture.h"
