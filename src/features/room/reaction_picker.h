#pragma once

#include <QStringList>
#include <QWidget>

// The eight reactions, large and round, centred and wrapped; choosing one emits it.
class ReactionPicker final : public QWidget {
    Q_OBJECT
public:
    static const QStringList kEmojis;

    explicit ReactionPicker(QWidget* parent = nullptr);

signals:
    void chosen(const QString& emoji);
};
