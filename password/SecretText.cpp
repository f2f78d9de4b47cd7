#include "SecretText.h"

#include <QLineEdit>
#include <QString>
#include <sodium.h>

namespace {

// A copy of the field's text shares its buffer with the field: wiping the copy in place
// wipes the field's own storage, which Qt would otherwise free with the password in it.
void WipeInPlace(QString& text)
{
    QString::DataPointer& storage = text.data_ptr();
    if (storage.size == 0 || !storage.isMutable())
        return;
    sodium_memzero(storage.data(), static_cast<size_t>(storage.size) * sizeof(char16_t));
}

}  // namespace

SecretText SecretText::TakeFrom(QLineEdit& field)
{
    QString text = field.text();
    SecretText secret(text.toUtf8());
    WipeInPlace(text);
    // setText, unlike clear, also drops the field's undo history.
    field.setText(QString());
    return secret;
}

SecretText SecretText::FromUtf8(std::string_view text)
{
    return SecretText(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

SecretText::~SecretText()
{
    if (!bytes_.isEmpty())
        sodium_memzero(bytes_.data(), static_cast<size_t>(bytes_.size()));
}

bool SecretText::SameAs(const SecretText& other) const
{
    return Size() == other.Size() &&
           (IsEmpty() || sodium_memcmp(Data(), other.Data(), static_cast<size_t>(Size())) == 0);
}
