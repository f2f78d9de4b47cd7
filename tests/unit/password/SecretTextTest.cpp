// Taking a password out of its field.
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "SecretText.h"

// Types a password into a real field and takes it out, checking that neither the field, its undo
// history nor its old text buffer keeps it, then compares secrets with each other.
TEST(SecretTextTest, TakingEmptiesTheFieldAndWipesItsText)
{
    QLineEdit field;
    field.setEchoMode(QLineEdit::Password);
    QTest::keyClicks(&field, "apple");
    QTest::sendKeyEvent(QTest::Click, &field, Qt::Key_unknown, QStringLiteral("林"), Qt::NoModifier);
    // QString copies share one buffer until one is written to, so this copy sees whether the wipe
    // reached the field's own characters.
    const QString sharedWithTheField = field.text();

    const SecretText secret = SecretText::TakeFrom(field);

    // The secret is UTF-8, 5 + 3 = 8 bytes, while the wiped QString below has 6 UTF-16 units.
    EXPECT_EQ(std::string(secret.Data(), secret.Size()), "apple林");
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_FALSE(field.isUndoAvailable());
    EXPECT_EQ(sharedWithTheField, QString(6, QChar(0))) << "the field's own storage still holds the password";
}

TEST(SecretTextTest, ComparesWholeTexts)
{
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"apple", "apple", true}, {"apple", "apples", false}, {"apple", "Apple", false}, {"", "", true}, {"", "a", false},
    };
    for (const auto& [left, right, same] : cases)
        EXPECT_EQ(SecretText::FromUtf8(left).SameAs(SecretText::FromUtf8(right)), same) << left << " / " << right;
}
