#include "stamp/camera_names.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

using namespace std::string_literals;

TEST(CameraNames, MakeAndModelBecomeTheNameOnTheStamp) {
    const struct {
        std::string make;
        std::string model;
        std::string name;
    } rows[] = {
        // The model repeats the maker: printed once.
        {"Canon", "Canon EOS R5", "Canon EOS R5"},
        {"NIKON CORPORATION", "NIKON Z 6_2", "Nikon Z 6_2"},
        {"LEICA CAMERA AG", "LEICA Q2", "Leica Q2"},
        {"OnePlus", "ONEPLUS A6003", "OnePlus A6003"},
        {"Xiaomi", "Xiaomi 13", "Xiaomi 13"},
        {"Canon", "Canon", "Canon"},
        // A model that names another brand of the same maker.
        {"RICOH IMAGING COMPANY, LTD.", "PENTAX K-3 Mark III", "Pentax K-3 Mark III"},
        {"RICOH IMAGING COMPANY, LTD.", "RICOH GR III", "Ricoh GR III"},
        {"HMD Global", "Nokia 7.2", "Nokia 7.2"},
        {"KONICA MINOLTA", "KONICA MINOLTA DYNAX 7D", "Konica Minolta DYNAX 7D"},
        // The model alone says too little: the brand goes first.
        {"SONY", "ILCE-7M4", "Sony ILCE-7M4"},
        {"FUJIFILM", "X-T5", "Fujifilm X-T5"},
        {"OLYMPUS IMAGING CORP.", "E-M5MarkII", "Olympus E-M5MarkII"},
        {"OM Digital Solutions", "OM-1", "OM System OM-1"},
        {"Panasonic", "DC-GH6", "Panasonic DC-GH6"},
        {"samsung", "SM-S918B", "Samsung SM-S918B"},
        {"HUAWEI", "ELE-L29", "Huawei ELE-L29"},
        {"DJI", "FC3582", "DJI FC3582"},
        {"EASTMAN KODAK COMPANY", "KODAK EASYSHARE C813 ZOOM DIGITAL CAMERA",
         "Kodak EASYSHARE C813 ZOOM DIGITAL CAMERA"},
        // Lines known by their own names, and makers whose models always are.
        {"Google", "Pixel 8 Pro", "Pixel 8 Pro"},
        {"Apple", "iPhone 15 Pro Max", "iPhone 15 Pro Max"},
        {"Apple", "MacBook Pro", "MacBook Pro"},
        {"samsung", "Galaxy S23 Ultra", "Galaxy S23 Ultra"},
        {"Xiaomi", "Redmi Note 8 Pro", "Redmi Note 8 Pro"},
        // Phone model codes through the model table.
        {"Apple", "iPhone14,2", "iPhone 13 Pro"},
        {"Apple", "iPad8,10", "iPad Pro (11-inch) (2nd generation)"},
        {"", "iPhone12,8", "iPhone SE (2nd generation)"},
        {"Apple", "iPhone99,1", "iPhone99,1"},
        // Makers the brand list does not know.
        {"Acme Optics Co., Ltd.", "AO-1", "Acme Optics AO-1"},
        {"Blackmagic Design", "Blackmagic Pocket Cinema Camera 6K", "Blackmagic Pocket Cinema Camera 6K"},
        {"Quillmark Samples", "Demo Phone 12", "Quillmark Samples Demo Phone 12"},
        // One of the two missing.
        {"NIKON CORPORATION", "", "Nikon"},
        {"Acme Inc.", "", "Acme"},
        {"", "NIKON D750", "Nikon D750"},
        {"", "X-T5", "X-T5"},
        {"", "", ""},
        // Padding, NULs and stray characters as cameras write them.
        {"Canon\0\0\0"s, "Canon EOS 5D Mark IV\0garbage"s, "Canon EOS 5D Mark IV"},
        {"  NIKON  CORPORATION ", " NIKON   D850   ", "Nikon D850"},
        {"SONY\t", "ILCE-7RM5\r\n", "Sony ILCE-7RM5"},
        {"\0Canon"s, "EOS R6", "EOS R6"},
        {" \0 "s, "  ", ""},
        {"Acme\x01\x02Optics",
         "Z\x7f"
         "1",
         "Acme Optics Z 1"},
        // Text that is not UTF-8 is Latin-1; UTF-8 stays as it is.
        {"Acm\xe9", "Mod\xe8le 1", "Acm\u00e9 Mod\u00e8le 1"},
        {"Acm\u00e9", "Mod\u00e8le 1", "Acm\u00e9 Mod\u00e8le 1"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CameraNames::readableName(row.make, row.model), row.name)
            << "make \"" << row.make << "\" model \"" << row.model << "\"";
}

TEST(CameraNames, ALongNameIsCutToTheLimitInWholeCharacters) {
    const std::string model(5000, 'X');
    EXPECT_EQ(CameraNames::readableName("", model), std::string(CameraNames::kMaxLength, 'X'));
    // Two-byte characters: the cut falls between characters, never inside one.
    std::string wide;
    for (int i = 0; i < 100; ++i)
        wide += "\u00e9";
    const std::string name = CameraNames::readableName("", wide);
    std::string expected;
    for (int i = 0; i < CameraNames::kMaxLength; ++i)
        expected += "\u00e9";
    EXPECT_EQ(name, expected);
    // A cut that ends on a space leaves no trailing space.
    EXPECT_EQ(CameraNames::readableName("Sony", std::string(CameraNames::kMaxLength - 5, 'A') + " tail"),
              "Sony " + std::string(CameraNames::kMaxLength - 5, 'A'));
}

} // namespace
} // namespace qm
