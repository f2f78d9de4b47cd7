/*
 * Keeps owner pointers and component lists in step: a dying component first deletes what it owns,
 * then leaves its owner's list.
 */
#include "Classes.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner) : owner_(owner)
{
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (owner_) {
        auto& siblings = owner_->components_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void TComponent::DestroyComponents()
{
    // Asks the list afresh each round, since a destructor may delete siblings as well.
    while (!components_.empty()) {
        TComponent* newest = components_.back();
        delete newest;  // its destructor removes it from components_
    }
}
