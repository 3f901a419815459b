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
  if (combo.ItemCount() > 0) combo.SetSelection(0);
}

}  // namespace

std::u16string CVXRegionLists::CodeOf(const RegionMap& map, const std::u16string& name) {
  const auto found = map.find(name);
  return found != map.end() ? found->second : std::u16string();
}

void CVXRegionLists::FillProvinces(ui::Handle form) {
  Refill(ui::ControlRef(form, kProvinceCombo), [&](ui::ControlRef& combo) {
    CResScript runner;
    if (!RunPackEntry(runner, packPath_, "ProvinceList.luac")) return;
    ForEachRegion(runner, runner.FirstItem("PROVINCE_LIST"), [&](const Region& province) {
      combo.AddItem(province.name);
      provinces_.emplace(province.name, province.code);
    });
  });
  FillCities(form);
}

void CVXRegionLists::FillCities(ui::Handle form) {
  const std::u16string selectedProvince = SelectedText(ui::ControlRef(form, kProvinceCombo));
  Refill(ui::ControlRef(form, kCityCombo), [&](ui::ControlRef& combo) {
    CResScript runner;
    if (!RunPackEntry(runner, packPath_, "ProvinceList.luac")) return;
    ForEachRegion(runner, runner.FirstItem("PROVINCE_LIST"), [&](const Region& province) {
      provinces_.emplace(province.name, province.code);
      if (province.name != selectedProvince) return;
      ForEachRegion(runner, runner.FirstFieldItem("CITY"), [&](const Region& city) {
        combo.AddItem(city.name);
        cities_.emplace(city.name, city.code);
      });
    });
  });
  FillCounties(form);
}

void CVXRegionLists::FillCounties(ui::Handle form) {
  const std::u16string selectedProvince = SelectedText(ui::ControlRef(form, kProvinceCombo));
  const std::u16string selectedCity = SelectedText(ui::ControlRef(form, kCityCombo));
  Refill(ui::ControlRef(form, kCountyCombo), [&](ui::ControlRef& combo) {
    CResScript runner;
    if (!RunPackEntry(runner, packPath_, "ProvinceList.luac")) return;
    ForEachRegion(runner, runner.FirstItem("PROVINCE_LIST"), [&](const Region& province) {
      provinces_.emplace(province.name, province.code);
      if (province.name != selectedProvince) return;
      ForEachRegion(runner, runner.FirstFieldItem("CITY"), [&](const Region& city) {
        cities_.emplace(city.name, city.code);
        if (city.name != selectedCity) return;
        ForEachRegion(runner, runner.FirstFieldItem("CITY"), [&](const Region& county) {
          combo.AddItem(county.name);
          counties_.emplace(county.name, county.code);
        });
      });
    });
  });
}
