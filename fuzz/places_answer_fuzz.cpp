// The Google Places search answer reader on any answer with status 200: a leading "Content-Type: …"
// line of the input is the answer's header (see answer_input.h), the rest its body. The reader either
// gives its hits or raises the errors it names; every hit lies at finite coordinates.

#include "fuzz_support.h"

#include "answer_input.h"
#include "model/map_form.h"
#include "poi/places_api.h"
#include "poi/poi_text.h"

using namespace velumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        for (const PlaceHit &hit : placeHitsFromAnswer(fuzz::answerWithContentType(fuzz::inputView(data, size), 200)))
            fuzz::require(hit.location.isFinite(), "a hit read lies at finite coordinates");
    } catch (const PoiError &) {
    } catch (const MapFormError &) {
    }
    return 0;
}
