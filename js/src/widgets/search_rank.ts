// The order in which a searchable dropdown lists the options that match the typed text.
// The kernel ranks the same way when it searches the options of a long list.

/** The typed text as the ranking reads it: lower case, words split at white space. */
export interface ISearchText {
  phrase: string;
  words: string[];
}

export function searchText(query: string): ISearchText {
  const words = query.toLowerCase().split(/\s+/).filter((word) => word !== '');
  return { phrase: words.join(' '), words };
}

/**
 * How well an option matches: 4 when its label is the typed words, 3 when it starts with
 * them, 2 when the label contains every typed word, 1 when its description does, 0 when it
 * does not match. With nothing typed every option matches alike (1). Options of the same rank
 * keep their order.
 */
export function searchRank(text: ISearchText, label: string, description = ''): number {
  if (text.words.length === 0) {
    return 1;
  }
  const name = label.toLowerCase().split(/\s+/).filter((word) => word !== '').join(' ');
  if (name === text.phrase) {
    return 4;
  }
  if (name.startsWith(text.phrase)) {
    return 3;
  }
  if (text.words.every((word) => name.includes(word))) {
    return 2;
  }
  const about = description.toLowerCase();
  return about !== '' && text.words.every((word) => about.includes(word)) ? 1 : 0;
}
