// Key codes at the event boundary.
//
// Properties: every code a key gives is one the configuration can hold and
// names a key that gives it back; a stored code names a key that gives it
// back, except exactly the codes of the media and volume keys, which arrive
// as remote codes instead.
#include "fuzzcheck.h"
#include "keycodes.h"

#include <cstring>

namespace {

bool isRemote(int code)
{
    return code >= KeyCodes::RemotePauseResume && code <= KeyCodes::RemoteVolumeDown;
}

// The handheld codes of VolumeDown, VolumeUp, MediaPlay, MediaStop,
// MediaPrevious, MediaNext, MediaPause and MediaTogglePlayPause.
bool isOneWay(int code)
{
    return code == 0x1070 || code == 0x1072 || (code >= 0x1080 && code <= 0x1083) || code == 0x1085
        || code == 0x1086;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    for (size_t at = 0; at + 4 <= size; at += 4) {
        int v = 0;
        std::memcpy(&v, data + at, 4);

        const int code = KeyCodes::fromQt(v);
        FUZZ_CHECK(code == KeyCodes::Unknown || (code > 0 && code < 0x100)
                   || (code >= 0x1000 && code < 0x1100) || isRemote(code));
        if (code != KeyCodes::Unknown) {
            FUZZ_CHECK(KeyCodes::toQt(code) != 0);
            FUZZ_CHECK(KeyCodes::fromQt(KeyCodes::toQt(code)) == code);
        }

        const int qt = KeyCodes::toQt(v);
        if (qt != 0) {
            const int back = KeyCodes::fromQt(qt);
            FUZZ_CHECK(back == v || (isOneWay(v) && isRemote(back)));
            FUZZ_CHECK(back != v || !isOneWay(v));
        }
    }
    return 0;
}
