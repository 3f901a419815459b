/*
 * Fills the province, city and county combo boxes of a form from the script ProvinceList.luac and
 * records the code of each region it reads under its name. Filling one level goes on to the levels
 * below it, so they follow the new selection. The script is run again for each level, and only the
 * branch named by the selections above is walked.
 */
#include "hall/login/region_lists.h"

#include <functional>

#include "hall/res/res_script.h"
#include "ui/control.h"

namespace {

// Every level of the list has the same shape: a NAME, a CODE and the next level down in CITY.
struct Region {
  std::u16string name;
  std::u16string code;
};

Region ReadRegion(CResScript& runner) {
  return {runner.GetString("NAME", u""), runner.GetString("CODE", u"")};
}

// Calls visit(region) with each table of the traversal `first` started (FirstItem or FirstFieldItem), the
// region's table on top of the stack while it runs.
template <typename Visit>
void ForEachRegion(CResScript& runner, bool first, Visit&& visit) {
  for (bool more = first; more; more = runner.NextItem()) {
    if (runner.ItemIsTable()) visit(ReadRegion(runner));
  }
}

std::u16string SelectedText(const ui::ControlRef& combo) {
  const int selection = combo.Selection();
  return selection >= 0 ? combo.ItemText(selection) : std::u16string();
}

void Refill(ui::ControlRef combo, const std::function<void(ui::ControlRef&)>& fill) {
  combo.ClearItems();
  fill(combo);
  // The next level down is chosen by this selection, so the first entry is picked at once.
  if (combo.ItemCount() > 0) combo.SetSelection(0);
}

}  // namespace

std::u16string login::RegionLists::CodeOf(const RegionMap& map, const std::u16string& name) {
  const auto found = map.find(name);
  return found != map.end() ? found->second : std::u16string();
}

void login::RegionLists::FillLevel(ui::Handle form, int level) {
  static constexpr int kCombos[] = {kProvinceCombo, kCityCombo, kCountyCombo};
  RegionMap* const maps[] = {&provinces_, &cities_, &counties_};
  const std::u16string selected[] = {SelectedText(ui::ControlRef(form, kProvinceCombo)),
                                     SelectedText(ui::ControlRef(form, kCityCombo))};
  Refill(ui::ControlRef(form, kCombos[level]), [&](ui::ControlRef& combo) {
    CResScript runner;
    // Refill has already emptied the combo box, so a pack entry that cannot be run leaves it
    // empty.
    if (!RunPackEntry(runner, packPath_, "ProvinceList.luac")) return;
    std::function<void(int, const Region&)> visit = [&](int depth, const Region& region) {
      // The maps are filled on the way down: for level 2 the provinces, the cities of the selected
      // province and the counties of the selected city are recorded, while only the counties go
      // into the combo box.
      maps[depth]->emplace(region.name, region.code);
      if (depth == level) {
        combo.AddItem(region.name);
      } else if (region.name == selected[depth]) {
        ForEachRegion(runner, runner.FirstFieldItem("CITY"),
                      [&](const Region& inner) { visit(depth + 1, inner); });
      }
    };
    ForEachRegion(runner, runner.FirstItem("PROVINCE_LIST"),
                  [&](const Region& province) { visit(0, province); });
  });
}

void login::RegionLists::FillProvinces(ui::Handle form) {
  FillLevel(form, 0);
  FillCities(form);
}

void login::RegionLists::FillCities(ui::Handle form) {
  FillLevel(form, 1);
  FillCounties(form);
}

void login::RegionLists::FillCounties(ui::Handle form) {
  FillLevel(form, 2);
}
