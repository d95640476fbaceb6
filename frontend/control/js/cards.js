// The wallpaper cards: they rise into place when the home view shows and fall away, one
// after another, before the chosen page opens.
const grid = document.getElementById('cardsGrid');
export const cards = Array.from(document.querySelectorAll('.card'));

export function playCardEntry() {
  cards.forEach((card) => {
    card.style.transition = 'none';
    card.style.opacity = '0';
    card.style.transform = 'translateY(20px)';
  });
  void grid.offsetHeight;
  cards.forEach((card, i) => {
    card.style.transition = '';
    setTimeout(() => {
      card.style.opacity = '1';
      card.style.transform = 'translateY(0)';
    }, 100 + 100 * i);
  });
}

export function leaveByCard(then) {
  cards.forEach((card, i) => {
    setTimeout(() => {
      card.style.opacity = '0';
      card.style.transform = 'translateY(-20px)';
    }, 50 * i);
  });
  setTimeout(then, 50 * cards.length + 150);
}
