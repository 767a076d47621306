#include "comm/register_image.h"

RegisterImage m_ORVA_Memory[kMaxDevices];
