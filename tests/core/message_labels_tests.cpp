// The labels that stand for a message without text, read in each place from the one table.
#include <gtest/gtest.h>

#include "core/firestore/message_labels.h"

namespace {

// One call of messageTypeLabel and the text it must return. The strings are read as UTF-8, since
// most labels begin with an emoji.
struct LabelCase {
    FsMsgType type;
    LabelPlace place;
    // Counts only in some places: a Starred Doc named "labs.pdf" gives "📄 labs.pdf", and without a
    // name "📄 Document". A Starred Image stays "📷 Photo" whatever its name.
    const char* name;
    const char* label;
};

// A type may read differently by place: Audio is "🎤 Voice note" in a Reply and "🎵 Audio" in a
// Summary. Text has no label in a Summary but falls back to "Attachment" in an Upload.
TEST(MessageLabels, EachPlaceNamesEachType) {
    const LabelCase cases[] = {
        {FsMsgType::Image, LabelPlace::Summary, "", "📷 Photo"},
        {FsMsgType::Dicom, LabelPlace::Summary, "scan.dcm", "🩻 DICOM"},
        {FsMsgType::Audio, LabelPlace::Summary, "", "🎵 Audio"},
        {FsMsgType::Contact, LabelPlace::Summary, "", "👤 Contact"},
        {FsMsgType::Text, LabelPlace::Summary, "", ""},
        {FsMsgType::System, LabelPlace::Reply, "", ""},
        {FsMsgType::Audio, LabelPlace::Reply, "", "🎤 Voice note"},
        {FsMsgType::Location, LabelPlace::Reply, "", "📍 Location"},
        {FsMsgType::Dicom, LabelPlace::Upload, "", "🩻 DICOM scan"},
        {FsMsgType::Video, LabelPlace::Upload, "", "🎥 Video"},
        {FsMsgType::Location, LabelPlace::Upload, "", "Attachment"},
        {FsMsgType::Text, LabelPlace::Upload, "", "Attachment"},
        {FsMsgType::Doc, LabelPlace::Starred, "labs.pdf", "📄 labs.pdf"},
        {FsMsgType::Doc, LabelPlace::Starred, "", "📄 Document"},
        {FsMsgType::Dicom, LabelPlace::Starred, "chest.dcm", "🩻 chest.dcm"},
        {FsMsgType::Image, LabelPlace::Starred, "IMG_1.jpg", "📷 Photo"},
        {FsMsgType::Audio, LabelPlace::Starred, "", "🎵 Audio"},
    };
    for (const LabelCase& c : cases) {
        // A row has no title, so the numbers are printed to find it.
        EXPECT_EQ(messageTypeLabel(c.type, c.place, QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.label))
            << int(c.type) << ' ' << int(c.place) << ' ' << c.name;
    }
}

}  // namespace
