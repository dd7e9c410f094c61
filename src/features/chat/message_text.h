#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// How the text of a message is split for drawing: plain runs, search hits, mentions and
// links, and the meeting links that become a join card. Pure functions of the text.

struct TextSpan final {
    enum class Kind { Plain, Highlight, Mention, Link };
    Kind kind = Kind::Plain;
    QString text;
    QString url;  // links: the address a click opens

    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

class MessageText final {
public:
    MessageText() = delete;

    // Mentions ("@" and word characters, wherever they stand) and links (http, https or
    // "www." up to the next blank, "<" or ">"); the plain runs between them carry the search
    // hits of `search`.
    [[nodiscard]] static QList<TextSpan> spans(const QString& text, const QString& search);
    // The plain runs of `part` split at each occurrence of the lower-cased, trimmed search
    // text, left to right, without overlaps.
    [[nodiscard]] static QList<TextSpan> searchSplit(const QString& part, const QString& search);
    // A link's address: the matched text, with "https://" in front unless it starts with http.
    [[nodiscard]] static QString linkAddress(const QString& matched);

    // The id of the first meeting link to one of `hosts` in the text, or none.
    [[nodiscard]] static std::optional<QString> meetingIdInText(const QString& text,
                                                                const QStringList& hosts);
    // The text without its meeting links, one trailing line break (with the blanks around
    // it) removed, trimmed.
    [[nodiscard]] static QString withoutMeetingLinks(const QString& text, const QStringList& hosts);
    // The meeting id of a tapped address: an http(s) link to one of `hosts` whose path has a
    // segment "m" followed by a non-empty one. Other hosts never reach the lobby.
    [[nodiscard]] static std::optional<QString> meetingIdFromUrl(const QString& url,
                                                                 const QStringList& hosts);
    // The hosts of this deployment's meeting links.
    [[nodiscard]] static QStringList meetingHosts();
};
