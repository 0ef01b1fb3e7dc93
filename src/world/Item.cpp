// Placeholder until souls land.
#include "world/Item.h"
CItem::CItem(double px, double py, std::int32_t t, std::int32_t a) : type(t) { x = px; y = py; age = a; category = kCategoryItem; }
void CItem::Update() {}
void CItem::Draw() {}
