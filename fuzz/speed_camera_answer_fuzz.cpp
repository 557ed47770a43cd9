// The speed-camera answer reader on any answer: a leading "Content-Type: …" line of the input is the
// answer's header (see answer_input.h), the rest its body. The reader never throws; every camera it
// gives lies at finite coordinates, with its marker there.

#include "fuzz_support.h"

#include "answer_input.h"
#include "poi/speed_camera_api.h"

using namespace velumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const SpeedCameraAnswer read = speedCamerasFromAnswer(fuzz::answerWithContentType(fuzz::inputView(data, size), 200));
    for (const SpeedCamera &camera : read.cameras) {
        fuzz::require(camera.location.isFinite(), "a camera read lies at finite coordinates");
        fuzz::require(camera.marker.position == camera.location, "a camera's marker stands at the camera");
    }
    return 0;
}
