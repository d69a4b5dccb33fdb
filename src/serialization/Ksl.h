#pragma once

// The tagged "kvst" stream library: writer, reader, element map and their errors.

#include "serialization/KslElementMap.h"
#include "serialization/KslErrors.h"
#include "serialization/KslFormat.h"
#include "serialization/KslReader.h"
#include "serialization/KslWriter.h"
