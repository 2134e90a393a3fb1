#pragma once

// Keeps slot pointing at the one window of its kind while that window lives:
// set as the window is made, cleared as it goes (unless another has taken its
// place meanwhile). A member of the window, declared last, so that the slot
// is set once every other member is made and cleared before any goes.
template <class Window> class OneInstance {
public:
    OneInstance(Window*& slot, Window* self) : slot_(slot), self_(self) { slot_ = self_; }
    ~OneInstance() {
        if (slot_ == self_) slot_ = nullptr;
    }
    OneInstance(const OneInstance&) = delete;
    OneInstance& operator=(const OneInstance&) = delete;

private:
    Window*& slot_;
    Window* self_;
};
