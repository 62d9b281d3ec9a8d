/*
 * Takes a snapshot of the date stamp settings for the settings screen. `read` pulls each key from
 * the store, with defaults, and builds the seven subtitles in the order of `titles`; `showsSwatch`
 * tells the painter which rows draw a colour swatch.
 */
#include "editors/date_stamp_rows.h"

#include "core/settings_store.h"
#include "stamp/date_stamp_formatter.h"

namespace qm {

const std::array<const char*, DateStampRows::count> DateStampRows::titles = {
    "Date Format",    "Stamp Size",  "Stamp Transparency", "Font Format",
    "Stamp Position", "Stamp Color", "Background Color"};

bool DateStampRows::showsSwatch(int row) const {
    // Row 6 draws a swatch only while the background is on; otherwise its subtitle reads "OFF".
    return row == stampColorRow || (row == backgroundColorRow && backgroundOn);
}

DateStampRows DateStampRows::read(const SettingsStore& store, const DateStampFormatter& formatter) {
    DateStampRows rows;
    rows.switchBool = store.getBool("getDateTimeStamp");
    rows.viewColor = store.loadColor("getDSColor").value_or(Color::black());
    rows.viewBGColor = store.loadColor("setBGDTColor").value_or(Color::clear());
    rows.backgroundOn = store.getBool("getBGDTColorMode");
    rows.fontName = store.getString("getDateFontFormat").value_or("Helvetica Neue");
    // The date text is formatted once and used for both the "Date Format" and "Font Format" rows.
    const std::string date = formatter.dateStampText(store);
    rows.arrSubTitle = {date,
                        std::to_string(store.getInt("setDateSliderValue")) + " %",
                        std::to_string(store.getInt("setDateTransValue")) + " %",
                        date,
                        store.getString("getDatePosition").value_or("Bottom Right"),
                        "",
                        rows.backgroundOn ? "" : "OFF"};
    return rows;
}

} // namespace qm
