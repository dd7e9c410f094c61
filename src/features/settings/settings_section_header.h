#pragma once

#include <QLabel>

// A settings section's title in capitals: in the accent colour (the default) or grey.
class SettingsSectionHeader final : public QLabel {
    Q_OBJECT
public:
    enum class Tone { Accent, Grey };
    explicit SettingsSectionHeader(const QString& title, Tone tone = Tone::Accent,
                                   QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();
    Tone tone_;
};
