/*
 * Reads the settings store once into the plain values the home screen shows. Each field comes from
 * one lookup with the fallback listed on it, and nothing is kept between calls.
 */
#include "pipeline/home_panel_texts.h"

#include "core/settings_store.h"
#include "stamp/stamp_composer.h"

namespace qm {

const char* const HomePanelTexts::kDeviceNameFromCamera = "Each photo's camera";

namespace {

std::string percent(std::int64_t value) {
    return std::to_string(value) + " %";
}

} // namespace

HomePanelTexts HomePanelTexts::read(const SettingsStore& store) {
    HomePanelTexts texts;
    // The composer's screen width plays no part in the device name.
    const StampComposer composer(store, 320);
    // Named by each photo's camera, no single name is the one stamped.
    texts.deviceName = store.getBool("getQuillmark")              ? "OFF"
                       : store.getBool("setDeviceNameFromCamera") ? std::string(kDeviceNameFromCamera)
                                                                  : composer.stampDeviceName();
    texts.creditName =
        store.getBool("getShotBy") ? "OFF" : store.getString("setShotByName").value_or("Your Name");
    texts.fontName = store.getString("settblFontname").value_or("Helvetica Neue");
    // The stored number is shown as it is, with no range check: 75 becomes "75 %".
    texts.stampSize = percent(store.getInt("setStampSliderValue"));
    texts.transparency = percent(store.getInt("setStampTransValue"));
    texts.logoPosition = store.getString("setLogoPosition").value_or("Left to Text");
    texts.position = store.getString("position").value_or("Bottom Left");
    texts.dateStamp = store.getBool("getDateTimeStamp") ? "ON" : "OFF";
    texts.fontColor = store.loadColor("saveColor").value_or(Color::black());
    texts.logoColor = store.loadColor("setlogoColor").value_or(Color::black());
    // Left empty rather than clear when the mode is off, so the panel can tell "OFF" apart from a
    // clear colour.
    if (store.getBool("getBGColorMode"))
        texts.backgroundColor = store.loadColor("setBGColor").value_or(Color::clear());
    texts.customLogo = store.getBool("getCollviewBool");
    texts.logoIndex = store.getInt("getSelectedImageIndex");
    texts.tintLogo = !store.getBool("setImageColor");
    return texts;
}

} // namespace qm
