/*
 * Holds the display system in use in one static slot, which CurrentDisplay fills when it is empty,
 * and gives the answers of a system without host windows.
 */
#include "DisplaySystem.h"

#include "X11Display.h"

namespace {

std::unique_ptr<DisplaySystem>& Installed()
{
    static std::unique_ptr<DisplaySystem> system;
    return system;
}

}  // namespace

DisplaySystem& CurrentDisplay()
{
    std::unique_ptr<DisplaySystem>& system = Installed();
    if (!system)
        system = std::make_unique<X11Display>();
    return *system;
}

bool DisplaySystem::HostExists(unsigned long) const { return false; }

bool DisplaySystem::HostRect(unsigned long, TRect&) const { return false; }

bool DisplaySystem::ShowHost(unsigned long) { return false; }

bool DisplaySystem::EmbedInHost(QWidget&, unsigned long, std::function<void()>) { return false; }

// The system held before is destroyed here, so references from earlier CurrentDisplay calls end
// with it.
void InstallDisplaySystem(std::unique_ptr<DisplaySystem> system) { Installed() = std::move(system); }
