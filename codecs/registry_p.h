// Internal access to the process-wide codec registry, for the parts of the
// codec framework that live outside codecs/registry.cpp (detection, the
// built-in table). Not installed.
#pragma once

#include <zntext/codecs.h>

#include <atomic>

namespace ZnTextCodecPrivate {

// Runs `registerBuiltinCodecs()` under the registry lock if that has not
// happened yet. Returns false once the registry has been torn down.
bool ensureBuiltinCodecs();

// Whether the exit-time teardown has run.
bool registryTornDown() noexcept;

// The cached locale codec, or null when the registry is gone (then stores
// are dropped). Read with acquire loads, written with plain stores.
std::atomic<ZnTextCodec *> *localeCodecSlot() noexcept;

// Constructs the 60 built-in codecs: the 59 rows of the built-in table in
// their order, then US-ASCII (codecs/builtincodecs.cpp). Called by the registry with its lock held.
void registerBuiltinCodecs();

// Name matching: only ASCII letters (without case) and digits count.
bool codecNamesMatch(const char *candidate, const char *requested) noexcept;

}  // namespace ZnTextCodecPrivate
