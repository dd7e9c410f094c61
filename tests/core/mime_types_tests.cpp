// The one table of MIME types by file extension, as the composer, the share hand-off and the
// slides read it.
#include <gtest/gtest.h>

#include "core/sharing/mime_types.h"

namespace {

// Goes from extension to type only, since the way back is not unique: jpg and jpeg share
// image/jpeg, dcm and dicom share application/dicom. The last loop covers the misses, where
// "tar.gz" and the empty string must give no value rather than some default type.
TEST(MimeTypes, ByLowerCaseExtension) {
    const struct {
        // Written without the dot and in lower case, the form the function matches.
        const char* extension;
        const char* mime;
    } table[] = {
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"heic", "image/heic"},
        {"webp", "image/webp"},
        {"mp4", "video/mp4"},
        {"mov", "video/quicktime"},
        {"m4a", "audio/mp4"},
        {"mp3", "audio/mpeg"},
        {"pdf", "application/pdf"},
        {"txt", "text/plain"},
        {"rtf", "application/rtf"},
        {"csv", "text/csv"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"odt", "application/vnd.oasis.opendocument.text"},
        {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
        {"odp", "application/vnd.oasis.opendocument.presentation"},
        {"pages", "application/vnd.apple.pages"},
        {"key", "application/vnd.apple.keynote"},
        {"numbers", "application/vnd.apple.numbers"},
        {"dcm", "application/dicom"},
        {"dicom", "application/dicom"},
    };
    for (const auto& row : table) {
        // The function returns an optional, and an empty optional never equals a string. An
        // extension dropped from the table therefore fails here with its name printed, without a
        // separate has_value check.
        EXPECT_EQ(mimeTypeOfExtension(QString::fromLatin1(row.extension)),
                  QString::fromLatin1(row.mime))
            << row.extension;
    }
    // Compared exactly: the callers lower-case.
    for (const char* none : {"PDF", "xyz", "tar.gz", ""})
        EXPECT_FALSE(mimeTypeOfExtension(QString::fromLatin1(none)).has_value()) << none;
}

}  // namespace
