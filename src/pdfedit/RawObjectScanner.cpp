#include "RawObjectScanner.h"
