// Shared pieces of the setup-dialog tests: an application titled "Qelm", message boxes
// recorded instead of shown, and a private settings folder.
#pragma once

#include <QMessageBox>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "Forms.h"
#include "TestFiles.h"

struct ShownBox {
    QMessageBox::Icon icon;
    std::string caption;
    std::string text;
};

class DialogTest : public ::testing::Test {
protected:
    DialogTest()
    {
        RestartApplication();
        MessageBoxHook = [this](QMessageBox& box) {
            boxes.push_back({box.icon(), box.windowTitle().toStdString(), box.text().toStdString()});
        };
    }
    ~DialogTest() override { MessageBoxHook = nullptr; }

    // A fresh application (its forms go with the old one), as a new run of the program has.
    void RestartApplication()
    {
        application.reset();
        application = std::make_unique<TApplication>();
        application->SetTitle("Qelm");
    }

    TempDir temp;
    std::unique_ptr<TApplication> application;
    std::vector<ShownBox> boxes;
};
