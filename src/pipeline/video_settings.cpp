/*
 * Turns the stored codec, preset and CRF settings into encoding options; an unknown codec name
 * becomes Auto and an empty preset keeps the default.
 */
#include "pipeline/video_settings.h"

#include "core/settings_schema.h"
#include "core/settings_store.h"

namespace qm {

VideoStampOptions videoOptionsFromSettings(const SettingsStore& store) {
    VideoStampOptions options;
    if (const auto codec = store.getString("videoCodec"))
        options.codec = videoCodecFromName(*codec).value_or(VideoCodecChoice::Auto);
    if (const auto preset = store.getString("videoPreset"); preset && !preset->empty())
        options.preset = *preset;
    // clampedInt is consulted only when the key exists, so an absent CRF stays unset instead of
    // taking a clamped value.
    if (store.getValue("videoCRF"))
        options.crf = static_cast<int>(clampedInt(store, "videoCRF"));
    return options;
}

} // namespace qm
