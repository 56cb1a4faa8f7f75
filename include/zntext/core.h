// The zntext core layer: strings, bytes, characters, containers, converters
// between UTF-16 and the Unicode encoding forms, locks, logging and the
// small runtime helpers every family builds on.
#pragma once

#include <zntext/global.h>
#include <zntext/version.h>
#include <zntext/core/flags.h>
#include <zntext/core/char.h>
#include <zntext/core/bytearray.h>
#include <zntext/core/string.h>
#include <zntext/core/hash.h>
#include <zntext/core/containers.h>
#include <zntext/core/stringconverter.h>
#include <zntext/core/mutex.h>
#include <zntext/core/logging.h>
#include <zntext/core/system.h>
#include <zntext/core/numberparse.h>
#include <zntext/core/datastream.h>
#include <zntext/core/debug.h>
#include <zntext/core/variant.h>
#include <zntext/core/localeseam.h>
#include <zntext/core/json.h>
#include <zntext/core/stringmatcher.h>
#include <zntext/core/cache.h>
#include <zntext/core/iodevice.h>
