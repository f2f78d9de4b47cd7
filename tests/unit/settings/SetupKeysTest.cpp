// Keys on the setup dialog's buttons: Return, Enter and Space press the focused button, and
// as no button is a default button, Return anywhere else presses none.
#include <QTest>
#include <filesystem>

#include "SetupFixture.h"

namespace {

// Runs a table of key presses, each against a newly opened dialog, and tells from the settings
// file and the application's terminated state whether OK, Cancel or neither acted.
class SetupKeysTest : public SetupTest {};

TEST_F(SetupKeysTest, ReturnAndSpacePressOnlyTheFocusedButton)
{
    // The values index the focus array in the loop, so both must keep the same order.
    enum Focus { Ok, Cancel, Edit, CheckBox };
    struct Case {
        const char* name;
        Focus focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool saved;
        bool closed;
    };
    const Case cases[] = {
        {"Return on OK", Ok, Qt::Key_Return, {}, true, true},
        {"keypad Enter on OK", Ok, Qt::Key_Enter, Qt::KeypadModifier, true, true},
        {"Space on OK", Ok, Qt::Key_Space, {}, true, true},
        {"Return on Cancel", Cancel, Qt::Key_Return, {}, false, true},
        {"Return in an edit", Edit, Qt::Key_Return, {}, false, false},
        {"keypad Enter in an edit", Edit, Qt::Key_Enter, Qt::KeypadModifier, false, false},
        {"Return on the check box", CheckBox, Qt::Key_Return, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestartApplication();
        std::filesystem::remove(IniPath());
        // PanelDiv is absent here, so finding it afterwards shows that OK saved.
        WriteSettings("Speed=7\nResize=1\n");
        TFormSetUp& form = Open();
        QWidget* focus[] = {form.ButtonOk, form.ButtonCancel, form.EditSpeed, form.CheckBoxResize};
        focus[c.focus]->setFocus();
        QTest::keyClick(focus[c.focus], c.key, c.modifiers);

        EXPECT_EQ(SavedValue("PanelDiv").has_value(), c.saved);
        // Expected in every case: a save writes back the loaded 7, and without one the line
        // written above remains.
        EXPECT_EQ(SavedValue("Speed"), "7");
        EXPECT_EQ(application->Terminated(), c.closed);
        // Resize=1 starts the box checked, so a Return that toggled it would fail here.
        EXPECT_TRUE(form.CheckBoxResize->isChecked());
        EXPECT_TRUE(boxes.empty());
    }
}

}  // namespace
