/*
 * Picks entries by wanted names and exclusions, keeping the matcher behind a pointer to a State
 * that is defined here. A copy duplicates the State, so what one Selection has matched does not
 * change the other. A moved-from Selection has no State and may only be assigned to or destroyed.
 */
#include "restool/selection.h"

#include "name_matching.h"

struct restool::Selection::State {
    NameSelection names;
    bool everything;
};

namespace restool {

Selection::Selection(std::vector<std::string> names, std::vector<std::string> exclusions) {
    // Taken before the moves below, which may leave both lists empty.
    const bool everything = names.empty() && exclusions.empty();
    state_ = std::make_unique<State>(State{NameSelection(std::move(names), std::move(exclusions)), everything});
}
Selection::~Selection() = default;
Selection::Selection(const Selection& other) : state_(std::make_unique<State>(*other.state_)) {}
Selection::Selection(Selection&& other) noexcept : state_(std::move(other.state_)) {}
Selection& Selection::operator=(Selection other) noexcept {
    state_.swap(other.state_);
    return *this;
}

bool Selection::selects(std::string_view name) { return state_->names.selects(std::string(name)); }
std::vector<std::string> Selection::unmatched() const { return state_->names.unmatched(); }
bool Selection::everything() const { return state_->everything; }

}  // namespace restool
