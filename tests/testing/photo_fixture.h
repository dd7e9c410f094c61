#pragma once

#include <gtest/gtest.h>

#include <QByteArray>

namespace testing_support {

// A 40×20 JPEG stored on its side, as a phone held upright writes it: the EXIF block says
// "turn 90° clockwise to show" and carries a GPS position, and a comment names the place
// (kPhotoPlace). Upright it is 20×40, red above blue.
[[nodiscard]] QByteArray sidewaysPhotoWithPlace();
inline constexpr char kPhotoPlace[] = "12.9716N 77.5946E";

// Whether `bytes` are that photo as it must leave the program: a JPEG whose pixels stand
// upright by themselves, red above blue, with no EXIF block, comment or place left.
[[nodiscard]] ::testing::AssertionResult isUprightWithoutMetadata(const QByteArray& bytes);

}  // namespace testing_support
