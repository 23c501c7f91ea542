// PublishCopy and PublishMove belong to the file system seam now. This
// header stays only while callers still include it; include
// "base/file_system.h" instead.
#pragma once

#include "base/file_system.h"
