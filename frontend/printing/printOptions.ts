/** One entry of a drop-down list; the description lines show under the label. */
export interface SelectEntry {
  value: string;
  label: string;
  description?: string | string[];
}

export const printOptions: SelectEntry[] = [
  {
    value: "individual",
    label: "Individual tasks",
    description: [
      "Each selected task will be printed individually on a separate ticket.",
      "Folders are ignored.",
    ],
  },
  {
    value: "individual_recursive",
    label: "Recursive individual tasks",
    description: [
      "Each selected task will be printed individually on a separate ticket.",
      "All tasks within the selected folders will be searched recursively and printed individually.",
    ],
  },
  {
    value: "folder_or_task",
    label: "Folder or individual task (non-recursive)",
    description: [
      "Selected tasks will be printed individually on separate tickets.",
      "Only the tasks directly contained in the selected folders will be grouped and printed under their immediate parent folder.",
    ],
  },
  {
    value: "folder_or_task_recursive",
    label: "Folder or individual task (recursive)",
    description: [
      "Selected tasks will be printed individually on separate tickets.",
      "All tasks within the selected folders will be searched recursively and grouped under their deepest parent folder.",
    ],
  },
];
