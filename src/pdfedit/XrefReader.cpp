#include "XrefReader.h"
