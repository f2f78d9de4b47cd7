// A password as UTF-8 bytes in a buffer of our own that is wiped when it goes.
#pragma once

#include <QByteArray>
#include <string_view>

class QLineEdit;

class SecretText {
public:
    // Takes the field's text and leaves the field empty, with its text wiped first.
    static SecretText TakeFrom(QLineEdit& field);
    static SecretText FromUtf8(std::string_view text);

    SecretText(SecretText&& other) noexcept = default;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    SecretText& operator=(SecretText&&) = delete;
    ~SecretText();

    const char* Data() const { return bytes_.constData(); }
    unsigned long long Size() const { return static_cast<unsigned long long>(bytes_.size()); }
    bool IsEmpty() const { return bytes_.isEmpty(); }
    bool SameAs(const SecretText& other) const;

private:
    explicit SecretText(QByteArray bytes) : bytes_(std::move(bytes)) {}

    // Never shared with another QByteArray, so wiping it reaches the only copy.
    QByteArray bytes_;
};
