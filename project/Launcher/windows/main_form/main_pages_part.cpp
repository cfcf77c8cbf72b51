/*
 * Forwards the main window's lifecycle to the poster carousel and the news tabs. Both widgets
 * share one link handler that goes through the store. The store pointer is set only between Attach
 * and Detach, so every call outside that span does nothing.
 */
#include "project/Launcher/windows/main_form/main_pages_part.h"

#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/windows/main_form/main_form.h"

MainPagesPart::MainPagesPart()
    : carousel_([this](const std::string& key) { OpenLink(key); }),
      news_([this](const std::string& key) { OpenLink(key); }) {}

void MainPagesPart::Attach(MainForm& form) {
  store_ = &form.store();
  carousel_.Init(&form, store_->ui.posters);
  news_.Init(&form, store_->ui.newsCategories);
}

void MainPagesPart::Rebuild() {
  // With no store (before Attach or after Detach), a reload or refresh rebuilds nothing.
  if (store_ == nullptr) return;
  carousel_.Build(store_->ui.posters);
  news_.Build(store_->ui.newsCategories);
}

void MainPagesPart::Detach() {
  // The tick ends before the pages are removed, so no timer turn scrolls a list that is being
  // emptied.
  carousel_.Stop();
  carousel_.Clear();
  news_.Clear();
  store_ = nullptr;
}

void MainPagesPart::OpenLink(const std::string& link_key) {
  if (store_ != nullptr) store_->gameServices().OpenLink(link_key, true);
}
