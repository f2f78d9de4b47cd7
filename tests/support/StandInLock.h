// A display server for the screen lock that the test controls: it grants or refuses the
// grabs and records what the lock asked of it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ScreenLock.h"

struct StandInServerState {
    LockServer::Grab grab = LockServer::Grab::Held;
    std::string why = "keyboard: another client holds it";
    int grabTries = 0;
    std::vector<x11::WindowId> grabWindows;
    std::vector<x11::WindowId> raised;
    LockServer::SaverSettings saver{600, 30, 1, 1};
    int saverWrites = 0;
    bool heldOnlyToLock = false;
};

class StandInServer : public LockServer {
public:
    explicit StandInServer(std::shared_ptr<StandInServerState> state) : state_(std::move(state)) {}

    Grab GrabInput(x11::WindowId window, std::string& why) override
    {
        ++state_->grabTries;
        state_->grabWindows.push_back(window);
        why = state_->why;
        return state_->grab;
    }
    void Raise(x11::WindowId window) override { state_->raised.push_back(window); }
    bool HeldOnlyToLock() const override { return state_->heldOnlyToLock; }
    bool GetScreenSaver(SaverSettings& settings) override
    {
        settings = state_->saver;
        return true;
    }
    bool SetScreenSaver(const SaverSettings& settings) override
    {
        ++state_->saverWrites;
        state_->saver = settings;
        return true;
    }

private:
    std::shared_ptr<StandInServerState> state_;
};

// While it lives, every new screen lock talks to a stand-in server sharing `state`.
class StandInLock {
public:
    StandInLock()
    {
        LockServerHook = [state = state_] { return std::make_unique<StandInServer>(state); };
    }
    ~StandInLock() { LockServerHook = nullptr; }
    StandInLock(const StandInLock&) = delete;
    StandInLock& operator=(const StandInLock&) = delete;

    StandInServerState& state() { return *state_; }

private:
    std::shared_ptr<StandInServerState> state_ = std::make_shared<StandInServerState>();
};
